// Stand-in for the foundation's listener list until it is available.
#pragma once

class SwfFrameListeners {
public:
    virtual ~SwfFrameListeners() = default;
    bool Notify(int) { return false; }
    void Clear() {}
};
