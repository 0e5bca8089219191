/*
 * Keeps one process-wide pointer to the services in use, which UseDosServices must set before
 * Dos() is called.
 */
#include "dos/dos_services.h"

#include <cassert>

namespace dos {
namespace {
DosServices* current_services = nullptr;
}  // namespace

DosServices& Dos() {
  assert(current_services != nullptr);
  return *current_services;
}

void UseDosServices(DosServices& services) { current_services = &services; }

}  // namespace dos
