#include "KestroApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kestro::KestroApp kestroApp;
    return 0;
}
