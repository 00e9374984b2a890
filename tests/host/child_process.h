// Runs a registered function in a fresh process of this test binary (exec, not just fork),
// for behaviour that depends on process-wide state never having been touched.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mbtest {

using ChildMain = int (*)();

struct ChildRegistrar {
    ChildRegistrar(const char* name, ChildMain fn);
};

// Starts this binary again with the environment changes (an empty value unsets the
// variable), runs the named child function there and returns its wait status.
int RunChild(const char* name, const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace mbtest

// Defines a child function: its result becomes the fresh process's exit code.
#define MB_CHILD(name)                                                 \
    static int name();                                                 \
    static const mbtest::ChildRegistrar name##_registrar(#name, name); \
    static int name()
