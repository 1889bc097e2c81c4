#pragma once
// The crowds of fifty silent clients the servers' tests open: spread over
// addresses that each stay within their share, and all from one address.
#include <array>
#include <cstdint>

struct SilentCrowd {
    static constexpr uint32_t kClients = 50;

    const char* what;
    uint32_t first;       // the address of the first client (host order)
    uint32_t perAddress;  // clients from each address, one after the other

    uint32_t address(uint32_t client) const { return first + client / perAddress; }
    // Whether the client is one its address may hold, share being the limit of one address.
    bool withinShare(uint32_t client, unsigned share) const { return client % perAddress < share; }
};

// perAddress clients from each address from base on; then all from an address of their own.
inline std::array<SilentCrowd, 2> silentCrowds(uint32_t base, uint32_t perAddress)
{
    return {{{"spread over addresses", base, perAddress}, {"all from one address", base + 32, SilentCrowd::kClients}}};
}
