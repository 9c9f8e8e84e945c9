#pragma once

#include <QMainWindow>

// The app's main window. Its content arrives with the main-window screens.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
