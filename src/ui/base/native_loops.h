#pragma once
// The toolkit's own modal loops: the print dialog and a print job run a loop of the toolkit
// inside the call that starts them, where the program's idle time (and so the freeing of a
// window closed meanwhile) runs too. While one lives the main window is not freed; a close
// waits for it, and a close that nobody waits on cancels the toolkit's dialog first. UI thread.

class NativeLoopScope {
public:
    NativeLoopScope();
    ~NativeLoopScope();
    NativeLoopScope(const NativeLoopScope&) = delete;
    NativeLoopScope& operator=(const NativeLoopScope&) = delete;
};

// True while a call that runs the toolkit's own loop has not returned.
bool insideNativeLoop();

// Ends the toolkit's own dialogs on the screen (the print dialog) as cancelled; true when
// one was there.
bool cancelNativeDialogs();
