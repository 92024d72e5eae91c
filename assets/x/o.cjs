/* Vantrope skin 1 */
/* The light skin of the connection page: a Qt style sheet. The first line marks the file as a
   skin. Backgrounds of the window, the frame and the label are left to the desktop palette. */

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
    color: #27496d;
}

QLabel {
    color: #28313c;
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
    border-color: #3b78d4;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #d5e4f6);
}

QPushButton:focus {
    border: 1px solid #3b78d4;
}

QPushButton:pressed {
    background: #c6daf2;
}

QPushButton#PushButton2 {
    border: 1px solid #2c62b3;
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4f8de0, stop: 1 #2f6bc4);
    color: #ffffff;
}

QPushButton#PushButton2:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #5e9aea, stop: 1 #3775ce);
}

QPushButton#PushButton2:focus {
    border: 1px solid #173f7a;
}

QPushButton#PushButton2:pressed {
    background: #2a5fae;
}
