#pragma once

// Base of the core-library wrappers: the last status the core library
// returned, 1 meaning success.
class ZemvoManager
{
public:
    ZemvoManager() = default;
    virtual ~ZemvoManager();

    bool hasError() const { return m_status != 1; }
    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

private:
    int m_status = 1;
};
