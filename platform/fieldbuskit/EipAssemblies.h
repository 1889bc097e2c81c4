#pragma once
// The Assembly object over the program's assemblies: 112 is consumed (the
// PLC writes it), 100 to 104 are produced (the PLC reads them), 128 and 129
// (configuration and heartbeat) carry no data. Every access to assembly
// words holds the host's data lock; words travel low byte first.
#include <cstdint>

#include "fieldbuskit/EipCip.h"
#include "fieldbuskit/EipHost.h"

class EipAssemblies {
public:
    explicit EipAssemblies(EipHost& host) : host_(host) {}

    // Asks the host for every instance of the tables with its table size.
    // Returns false with the instance refused (the adapter then serves nothing).
    bool bind(uint16_t& refused);

    bool isConsumed(uint16_t instance) const;
    bool isProduced(uint16_t instance) const;
    // The assembly's size in words as bound; 0 for others.
    uint16_t words(uint16_t instance) const;
    // Asks the host whether a connection of this many words fits the
    // instance (the host may tell a larger size; the connection keeps its own).
    bool fits(uint16_t instance, uint16_t words);

    // Words first to first + count - 1 of a bound instance, low byte first.
    void read(uint16_t instance, uint16_t first, uint16_t count, EipWriter& out);
    // count words from data (low byte first) into a bound instance; telling
    // the host is the caller's part, as each path has its own hook.
    void write(uint16_t instance, uint16_t first, const uint8_t* data, uint16_t count);

    // Get_Attribute_Single of attributes 3 (data) and 4 (size in bytes);
    // Set_Attribute_Single of attribute 3 of the consumed assembly unless an
    // I/O connection owns it.
    void serve(const EipCipRequest& request, bool consumedOwned, EipCipAnswer& answer);

private:
    struct Bound {
        uint16_t instance;
        uint16_t words;
        uint16_t* data;
    };
    const Bound* find(uint16_t instance) const;

    EipHost& host_;
    Bound bound_[6] = {};
    int boundCount_ = 0;
};
