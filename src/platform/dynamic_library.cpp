#include "platform/dynamic_library.h"

#include <cctype>
#include <dlfcn.h>

namespace platform {

DynamicLibrary::~DynamicLibrary() { close(); }

std::string DynamicLibrary::sharedName(const std::string& windowsName) {
    std::string base = windowsName;
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".dll") base.resize(base.size() - 4);
    }
    return "lib" + base + ".so";
}

bool DynamicLibrary::open(const std::string& homeFolder, const std::string& windowsName) {
    close();
    if (homeFolder.empty() || homeFolder.front() != '/') {
        error_ = "no home folder";
        return false;
    }
    if (windowsName.empty() || windowsName.find('/') != std::string::npos ||
        windowsName.find('\\') != std::string::npos) {
        error_ = "bad library name";
        return false;
    }
    path_ = homeFolder;
    if (path_.back() != '/') path_ += '/';
    path_ += sharedName(windowsName);
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "dlopen failed";
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::close() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace platform
