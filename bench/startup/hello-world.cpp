// The baseline of the start-up benchmark: a Qt Widgets program that shows one window with a
// label, built as the suite's programs are.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    label.resize(320, 120);
    label.show();
    return application.exec();
}
