// A window that drags the files named on its command line, as a file manager does, once the
// mouse is pressed on it, and then says how the drop ended: "copied" or "refused".
//
//     drag_source FILE...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> files) : m_files(std::move(files)) {
        setWindowTitle(QStringLiteral("drag source"));
        setGeometry(0, 0, 80, 80);
    }

protected:
    void mousePressEvent(QMouseEvent* /*event*/) override {
        auto* data = new QMimeData;
        data->setUrls(m_files);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::CopyAction ? "copied" : "refused");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_files;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QList<QUrl> files;
    for (const QString& file : QApplication::arguments().mid(1)) {
        files << QUrl::fromLocalFile(file);
    }
    DragSource source(files);
    source.show();
    return application.exec();
}
