#pragma once
// Optional libraries loaded by name at run time. A library named "Name.dll" in the program's
// tables is the shared library "libName.so" in the home folder, opened by its absolute path
// only: never searched on the library path and never from a name holding a folder.

#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // "xc_timer_dll.dll" -> "libxc_timer_dll.so".
    static std::string sharedName(const std::string& windowsName);

    // Opens homeFolder + sharedName(windowsName). False, with error() set, when the home
    // folder is empty or not absolute, the name holds a separator, or dlopen fails.
    bool open(const std::string& homeFolder, const std::string& windowsName);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace platform
