// The program entry of the test build: the real session host, no launcher and no sound.
#include "host/session/session_services.h"

int main(int argc, char** argv) {
    mb::session::SessionServices services;
    return mb::session::RunMain(argc, argv, services);
}
