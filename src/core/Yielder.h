#pragma once

namespace vantrope {

// Lets pending window events run during long work on the user-interface thread. Called often
// (before every cell of an export), so an implementation decides itself how often to act.
class Yielder {
public:
    virtual ~Yielder() = default;
    virtual void yield() = 0;
    // The caller waits for other threads and yields every few milliseconds, not before every
    // cell: an implementation that looks at its clock only every so many calls looks at it at
    // the next one.
    virtual void waiting() {}
};

class NoYield final : public Yielder {
public:
    void yield() override {}
};

}  // namespace vantrope
