#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vantrope {

// The skin: a Qt style sheet kept in a file of its own whose first line is the marker
// "/* Vantrope skin 1 */". It is loaded once and applied to a window.
class SkinFramework : public QObject {
public:
    // Bit of options(): the skin applies to the controls of the window it is given only, not
    // to the whole program: other pages, and the message boxes and dialogs opened over the
    // window, keep the desktop's look.
    static constexpr int kOptionWindowOnly = 1;

    // Reads and checks the skin; throws Error with a description when the file cannot be read
    // or is no skin. variant names a variant inside the file; skins have one, the empty name.
    void LoadSkin(const QString& path, const QString& variant);
    bool isLoaded() const { return m_loaded; }
    const QString& styleSheet() const { return m_styleSheet; }

    int options() const { return m_options; }
    void setOptions(int options) { m_options = options; }

    // Apply the skin again whenever the desktop's colours change, so that the skin's
    // palette() references follow the user's colour scheme.
    bool followPalette() const { return m_followPalette; }
    void setFollowPalette(bool follow) { m_followPalette = follow; }

    // Leave out the skin's font declarations: the window keeps the fonts of its layout.
    bool keepLayoutFonts() const { return m_keepLayoutFonts; }
    void setKeepLayoutFonts(bool keep) { m_keepLayoutFonts = keep; }

    // Applies the skin to the window, beside any it was applied to before. Throws Error when
    // no skin has been loaded.
    void ApplyWindow(QWidget& window);

    // The start of every skin file.
    static constexpr char kMarker[] = "/* Vantrope skin 1 */";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString effectiveStyleSheet() const;
    void setSheet(QWidget& window, const QString& sheet);

    QString m_styleSheet;
    bool m_loaded = false;
    int m_options = 0;
    bool m_followPalette = false;
    bool m_keepLayoutFonts = false;
    QList<QPointer<QWidget>> m_windows;
    bool m_wholeProgram = false;
};

}  // namespace vantrope
