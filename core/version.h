// The release's version and the texts of the version resources that both
// deliverables carry (Explorer's Properties show them). The about box shows
// the same version; the tests compare the two.
#ifndef ROLVIK_SHARED_VERSION_H
#define ROLVIK_SHARED_VERSION_H

#define ROLVIK_VERSION_TEXT "1.20"
#define ROLVIK_VERSION_BINARY 1, 20, 0, 0

#define ROLVIK_PRODUCT_NAME "Rolvik"
#define ROLVIK_COMPANY_NAME "Quarnel"
#define ROLVIK_COPYRIGHT "Copyright (c) 2026 The Rolvik developers (MIT License)"

#ifdef _WIN64
#define ROLVIK_FLAVOR_TEXT "64-bit"
#else
#define ROLVIK_FLAVOR_TEXT "32-bit"
#endif

#endif
