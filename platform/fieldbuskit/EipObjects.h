#pragma once
// The adapter's fixed-attribute objects: Identity, Message Router, TCP/IP
// interface and Ethernet link, one instance each. They answer the Get
// services from the facts read at initialisation and refuse every set.
#include "fieldbuskit/EipCip.h"
#include "fieldbuskit/EipHost.h"

void eipServeIdentity(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer);
void eipServeMessageRouter(const EipCipRequest& request, EipCipAnswer& answer);
void eipServeTcpIp(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer);
void eipServeEthernetLink(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer);

// The body of the ListIdentity answer's identity item (type 0x0C): the
// encapsulation version, the socket address (big-endian, as sockaddr_in)
// and the identity attributes 1 to 8.
void eipWriteIdentityItem(const EipDeviceFacts& facts, uint32_t ourIp, EipWriter& out);
