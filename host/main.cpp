// Program entry of Mirebrook: connects the session host to the modules of this build and runs
// one session.
#include "host/session/session_services.h"
#include "present/presenter.h"

int main(int argc, char** argv) {
    mb::session::SessionServices services;
    services.present_run = [] { present_run(); };
    services.present_close = [] { present_close(); };
    return mb::session::RunMain(argc, argv, services);
}
