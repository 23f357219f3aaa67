#pragma once

// The maker's name and notices, in one place for the About dialog and the
// executable's version record (resources/VXRTUNE.rc includes this file, so
// it stays plain preprocessor text that both C++ and rc compilers read).
#define VXRTUNE_MAKER "Vortrex Audio Systems Co., Ltd."
#define VXRTUNE_COPYRIGHT "Copyright (C) 2026 " VXRTUNE_MAKER " All rights reserved."
#define VXRTUNE_TRADEMARK "VXRTUNE is a trademark of " VXRTUNE_MAKER
