#include "companion/program/LinkedEngines.h"
#include "companion/run/DumpMain.h"

int main(int argc, char *argv[]) {
    anchortrawler::companion::LinkedEngines engines;
    return anchortrawler::companion::dumpMain(argc, argv, engines);
}
