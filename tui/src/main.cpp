#include <cstdio>

#include "version.hpp"

int main() {
    std::printf("ostrelin-tui %s\n", ostrelin::tui::kVersionText);
    return 0;
}
