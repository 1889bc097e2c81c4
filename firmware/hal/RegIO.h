#pragma once
// Register objects: one object per hardware register, in the kinds a
// register is reached. RORegIO and WORegIO are the FPGA's memory-mapped
// registers (board/sysBus.h); the head-link kinds are in HeadLinkRegIO.h.
// Reg is the handle that owns one object, so that drivers hold registers as
// plain members and may replace or drop them.
//
// Write-only registers cannot be read back: Read() of a WORegIO is its
// shadow, the last value written through the object (0 before the first
// write), and every read-modify-write reads it. A write that bypasses the
// object is invisible to it. The objects take no lock; their users do.
#include <cstdint>

#include "board/sysBus.h"

namespace lmsx {

template <typename T>
class RegIO {
public:
    explicit RegIO(uint32_t address) : m_address(address) {}
    virtual ~RegIO() = default;
    RegIO(const RegIO&) = delete;
    RegIO& operator=(const RegIO&) = delete;

    virtual T Read() = 0;
    // 0 when the value reached the register, 2 when it did not (a head-link
    // time-out); a read-only register takes nothing and answers 0.
    virtual int Write(const T& value) = 0;

    // The register's address word: FPGA base plus offset, or a head-link
    // register number.
    uint32_t address() const { return m_address; }

protected:
    uint32_t m_address;
};

// A read-only FPGA register: every Read() reads the hardware.
template <typename T>
class RORegIO : public RegIO<T> {
public:
    explicit RORegIO(uint32_t address) : RegIO<T>(address) {}
    T Read() override { return static_cast<T>(sysFpgaRegRead(this->m_address)); }
    int Write(const T&) override { return 0; }
};

// A write-only FPGA register with its shadow.
template <typename T>
class WORegIO : public RegIO<T> {
public:
    explicit WORegIO(uint32_t address) : RegIO<T>(address) {}
    T Read() override { return shadow; }
    int Write(const T& value) override
    {
        shadow = value;
        sysFpgaRegWrite(this->m_address, static_cast<uint32_t>(value));
        return 0;
    }

    T shadow = 0;
};

// Owns one register object (none at first). Accesses through a handle
// without an object do nothing: a read gives 0, a write answers 0.
template <typename T>
class Reg {
public:
    Reg() = default;
    virtual ~Reg() { delete m_reg; }
    Reg(const Reg&) = delete;
    Reg& operator=(const Reg&) = delete;

    // Takes reg, deleting the object held before (nullptr drops it).
    Reg& operator=(RegIO<T>* reg)
    {
        if (reg != m_reg) {
            delete m_reg;
            m_reg = reg;
        }
        return *this;
    }
    RegIO<T>* get() const { return m_reg; }

    T Read() const { return m_reg != nullptr ? m_reg->Read() : T{}; }
    int Write(const T& value) { return m_reg != nullptr ? m_reg->Write(value) : 0; }

private:
    RegIO<T>* m_reg = nullptr;
};

}  // namespace lmsx
