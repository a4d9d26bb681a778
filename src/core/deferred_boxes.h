#pragma once
// Boxes kept back while a thread holds something others wait for (message_boxes.cpp shows
// them).

#include <string>
#include <vector>

// While one lives on a thread, that thread's info and warning boxes wait in it; show() (and
// its end) shows them in turn. A sign-in keeps its boxes while it holds the service's sign-in
// turn, so that no box waiting for a person holds up the work waiting for that turn.
class DeferredBoxesScope {
public:
    DeferredBoxesScope();
    ~DeferredBoxesScope();
    DeferredBoxesScope(const DeferredBoxesScope&) = delete;
    DeferredBoxesScope& operator=(const DeferredBoxesScope&) = delete;
    void show();

    struct Box {
        bool warning;
        std::string text;
    };

private:
    friend bool deferBox(bool warning, const std::string& text);
    DeferredBoxesScope* outer_;
    std::vector<Box> boxes_;
};
