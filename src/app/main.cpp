/*
 * Passes the arguments to Startup::run and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return papyrant::Startup::run(argc, argv);
}
