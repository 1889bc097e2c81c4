#pragma once
// PCCC carried by the PCCC object (Execute PCCC): the SLC protected typed
// logical read and write with three address fields over two integer files,
// N7 (read only, elements 0 to 959 over assemblies 101 to 104) and N14
// (elements 0 to 239 over assembly 112).
#include "fieldbuskit/EipAssemblies.h"
#include "fieldbuskit/EipCip.h"
#include "fieldbuskit/EipHost.h"

void eipServePccc(const EipCipRequest& request, EipAssemblies& assemblies, EipHost& host, EipCipAnswer& answer);
