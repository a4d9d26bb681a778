#pragma once
// The frame a results editor shows one event in. The event remembers it
// (EventResults::editorWindow), so that opening the event again brings this frame up, and the
// editor forgets it when it closes.

#include "ui/base/child.h"

class ResultsEditorFrame : public Child {
public:
    using Child::Child;
};
