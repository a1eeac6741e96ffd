// The sandbox's sample shop: one company with its line of business and web identity, and two users
// linked to it, an operator and a supervisor. Later data (catalogue, payment forms, settings) is added
// to the same document by table name.
//
// Invariants: the credentials below are the ones documented in the README; every company-owned row
// belongs to company 1.
#pragma once

#include <nlohmann/json.hpp>

namespace kv::sandbox {

inline constexpr const char* kOperatorEmail = "operador@mercadoexemplo.com.br";
inline constexpr const char* kOperatorPassword = "operador123";
inline constexpr const char* kSupervisorEmail = "supervisor@mercadoexemplo.com.br";
inline constexpr const char* kSupervisorPassword = "supervisor123";
inline constexpr int kSampleCompany = 1;

// {table name: [rows]} in the server's column names.
nlohmann::ordered_json SampleShop();

}  // namespace kv::sandbox
