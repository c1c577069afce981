/*
 * Works out the modules' directory from the running program's own path and loads a module from
 * there. A module is accepted once its entry function returns a table whose first unsigned equals
 * the caller's table size.
 */
#include "store/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#ifndef QV_LIBEXEC_FROM_BIN
#define QV_LIBEXEC_FROM_BIN "../libexec/quorvane"
#endif

namespace qv {

std::string libexec_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // With no readable link the path starts at the working directory and becomes
    // "../libexec/quorvane" by default.
    std::string dir = ec ? std::string(".") : exe.parent_path().string();
    return std::filesystem::path(dir + "/" + QV_LIBEXEC_FROM_BIN).lexically_normal().string();
}

const void* load_module(const char* name, unsigned table_size, std::string& error) {
    // dlerror() is one text for the whole process.
    static std::mutex loading;
    std::lock_guard<std::mutex> hold(loading);
    std::string path = libexec_dir() + "/" + name + ".so";
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("cannot load ") + name + ".so: " + (why ? why : path);
        return nullptr;
    }
    auto entry = reinterpret_cast<const void* (*)()>(dlsym(handle, QV_MODULE_ENTRY));
    const void* table = entry ? entry() : nullptr;
    // A module of another build of the program: its table is not the one compiled here.
    if (!table || *static_cast<const unsigned*>(table) != table_size) {
        error = "cannot load " + path + ": not a module of this version of quorvane";
        dlclose(handle);
        return nullptr;
    }
    // The handle stays open, because the table lies inside the module.
    return table;
}

}  // namespace qv
