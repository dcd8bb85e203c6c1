#include "shell/startup/Anchortrawler.h"

int main(int argc, char *argv[]) {
    return anchortrawler::shell::anchortrawlerMain(argc, argv, {});
}
