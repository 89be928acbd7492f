#include "MainRoutine.h"

int main(int argc, char** argv) {
    return KordavexMain(argc, argv);
}
