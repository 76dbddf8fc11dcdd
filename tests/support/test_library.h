// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library a test loads itself, to reach a fake library's controls or
// to see whether the code under test still holds it (dlopen / LoadLibrary).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>

namespace zjig::test {

class TestLibrary {
  public:
    TestLibrary() = default;
    ~TestLibrary() { unload(); }
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    bool load(const char* path) {
        unload();
#ifdef _WIN32
        handle_ = ::LoadLibraryA(path);
        if (!handle_) error_ = std::string(path) + ": error " + std::to_string(::GetLastError());
#else
        handle_ = ::dlopen(path, RTLD_NOW);
        if (!handle_) error_ = ::dlerror();
#endif
        return handle_ != nullptr;
    }
    void* symbol(const char* name) const {
#ifdef _WIN32
        FARPROC proc = ::GetProcAddress(handle_, name);
        void* sym = nullptr;
        std::memcpy(&sym, &proc, sizeof sym);
        return sym;
#else
        return ::dlsym(handle_, name);
#endif
    }
    void unload() {
        if (!handle_) return;
#ifdef _WIN32
        ::FreeLibrary(handle_);
#else
        ::dlclose(handle_);
#endif
        handle_ = nullptr;
    }
    const std::string& error() const { return error_; }

  private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string error_;
};

// Whether the library at `path` is loaded in this process.
inline bool libraryLoaded(const char* path) {
#ifdef _WIN32
    return ::GetModuleHandleA(path) != nullptr;
#else
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
#endif
}

}  // namespace zjig::test
