/* Resource ids shared by resources.rc and the C++ that loads them. Plain C: windres
   and rc read this file too. */
#pragma once

#define NIMBRA_ICON_ID 1
