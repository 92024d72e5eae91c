/* Vantrope skin 1 */
/* The light skin of the wizard's pages: a Qt style sheet. The first line marks the file as a
   skin. Colours come in pairs: a rule that sets a text colour sets the background under it,
   and the window, the frame (its title included) and the label set neither, so that on a dark
   desktop palette they stay its light text on its dark face. Hover lightens a button's face;
   the focus draws a dark frame two pixels wide around it; the page's way on (the default
   button: "Next >", "Finish") is blue. */

QGroupBox {
    border: 1px solid #b4c0ce;
    border-radius: 6px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
}

QLineEdit {
    border: 1px solid #9eabba;
    border-radius: 3px;
    padding: 0 4px;
    background: #ffffff;
    color: #1c232b;
    selection-background-color: #3b78d4;
    selection-color: #ffffff;
}

QLineEdit:focus {
    border: 1px solid #3b78d4;
}

QPushButton {
    border: 1px solid #93a6bd;
    border-radius: 4px;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e3eaf3);
    color: #1b2838;
}

QPushButton:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #d2e3f8);
}

QPushButton:focus {
    border: 2px solid #1d3f6e;
}

QPushButton:pressed {
    background: #c6daf2;
}

QPushButton:default {
    border: 1px solid #2c62b3;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4f8de0, stop: 1 #2f6bc4);
    color: #ffffff;
}

QPushButton:default:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #6aa2ee, stop: 1 #3f7bd4);
}

QPushButton:default:focus {
    border: 2px solid #0c2346;
}

QPushButton:default:pressed {
    background: #2a5fae;
}

QListWidget {
    border: 1px solid #9eabba;
    border-radius: 3px;
    background: palette(base);
    color: palette(text);
    selection-background-color: #3b78d4;
    selection-color: #ffffff;
}

QListWidget:focus {
    border: 1px solid #3b78d4;
}

QProgressBar {
    border: 1px solid #9eabba;
    border-radius: 4px;
    background: #ffffff;
    color: #1b2838;
    text-align: center;
}

QProgressBar::chunk {
    border-radius: 3px;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #b9d3f3, stop: 1 #8db4e8);
}
