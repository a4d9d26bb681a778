#include "ui/base/native_loops.h"

#include <dlfcn.h>

namespace {

int depth = 0;

// GTK is the toolkit's own library, loaded with it: its functions are looked up in the
// running program.
template <typename F>
F gtk(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

NativeLoopScope::NativeLoopScope() { ++depth; }
NativeLoopScope::~NativeLoopScope() { --depth; }

bool insideNativeLoop() { return depth > 0; }

bool cancelNativeDialogs() {
    using ListToplevels = void* (*)();
    using DialogType = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using Respond = void (*)(void*, int);
    using Visible = int (*)(void*);
    using ListFree = void (*)(void*);
    static const auto toplevels = gtk<ListToplevels>("gtk_window_list_toplevels");
    static const auto dialogType = gtk<DialogType>("gtk_dialog_get_type");
    static const auto isA = gtk<IsA>("g_type_check_instance_is_a");
    static const auto respond = gtk<Respond>("gtk_dialog_response");
    static const auto visible = gtk<Visible>("gtk_widget_get_visible");
    static const auto listFree = gtk<ListFree>("g_list_free");
    if (!toplevels || !dialogType || !isA || !respond || !visible || !listFree) return false;
    struct GList {
        void* data;
        GList* next;
        GList* prev;
    };
    constexpr int kCancel = -6;  // GTK_RESPONSE_CANCEL
    bool cancelled = false;
    auto* list = static_cast<GList*>(toplevels());
    for (GList* at = list; at; at = at->next)
        if (at->data && isA(at->data, dialogType()) && visible(at->data)) {
            respond(at->data, kCancel);
            cancelled = true;
        }
    listFree(list);
    return cancelled;
}
