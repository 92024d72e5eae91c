#pragma once

namespace vantrope {

// Lets pending window events run during long work on the user-interface thread. Called often
// (before every cell of an export), so an implementation decides itself how often to act.
class Yielder {
public:
    virtual ~Yielder() = default;
    virtual void yield() = 0;
};

class NoYield final : public Yielder {
public:
    void yield() override {}
};

}  // namespace vantrope
