// Compile-time pins for exported signatures: clients compile against the exact types, so a
// declaration that drifts must fail the build rather than a client's.
#pragma once

// Compiles only when `name` has an overload (or is a member) of exactly type `Type`.
#define BASE_PIN_SIGNATURE(Type, name) \
  static_assert(sizeof(static_cast<Type>(&name)) > 0, "signature of " #name)
