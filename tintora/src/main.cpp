// Tintora: the colour adjust program (scan-to-print hue and saturation, copy density tables).
#include "app.h"

int main(int argc, char** argv) {
    return tintora::ui::runProgram(argc, argv);
}
