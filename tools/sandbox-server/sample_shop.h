// The sandbox's sample shop: "Mercado Exemplo", one supermarket with its company row, users and
// sellers with their permission profiles, a catalogue of 300 products in 15 categories (packages,
// kits, add-on groups, items sold by weight), price tables, payment forms, finance accounts, card
// machines, fiscal rules, reference tables (cities, NCM, CEST, tax burden), 50 customers, the
// settings with their defaults and the personalisation values.
//
// The data lives in one JSON file per local table ("<table>.json", an array of rows keyed by the
// local column names) in the sample folder, written by the folder's generate.py. A larger catalogue
// for load tests is made from it by GenerateCatalogue.
//
// Invariants:
// - The credentials below are the ones documented in the README; every company-owned row belongs to
//   company 1.
// - Every barcode is an EAN-13 with a right check digit and no two products or packages share one;
//   every CPF and CNPJ has right check digits.
// - The same folder and size always give the same rows (no clock, no randomness).
// - Product pictures named by the rows (prf_foto_path "/arquivos/produto_fotos/produto_<id>.png")
//   and the banners ("/arquivos/banner/banner_<n>.png") are made on request by SamplePicture.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kv::sandbox {

inline constexpr const char* kOperatorEmail = "operador@mercadoexemplo.com.br";
inline constexpr const char* kOperatorPassword = "operador123";
inline constexpr const char* kSupervisorEmail = "supervisor@mercadoexemplo.com.br";
inline constexpr const char* kSupervisorPassword = "supervisor123";
inline constexpr int kSampleCompany = 1;
// Users of the sample: the operator, the supervisor and the seller 103 log in; 103 to 106 are sellers
// (whose rights leave out the NFC-e list).
inline constexpr int kOperatorId = 101;
inline constexpr int kSupervisorId = 102;
// Raised whenever the sample's files change in a way a saved store should not outlive.
inline constexpr int kSampleShopVersion = 3;

// The folder of the sample's files: the one set by SetSampleShopDir, else $KV_SANDBOX_SAMPLE_DIR,
// else the folder of the source tree the tool was built from.
std::string SampleShopDir();
void SetSampleShopDir(const std::string& dir);

// {table name: [rows]} from the sample folder, tables in name order and rows in file order.
// Throws std::runtime_error naming the file when the folder holds no table or a file is not a JSON
// array of objects.
nlohmann::ordered_json SampleShop();

// The company alone: its rows (company, line of business, web identity) and the two users who log
// in, with their links; for tests that bring every other row themselves.
nlohmann::ordered_json MinimalSampleShop(const nlohmann::ordered_json& shop);

// Replaces the shop's catalogue by one of `products` products: the sample's own products first (in
// their order), then copies of them with their own ids, codes, barcodes, stock rows, packages and
// pictures. Rows of other tables that name a product left out (packages, kit parts, add-on items,
// price exceptions, stock, pictures) go with it.
void GenerateCatalogue(nlohmann::ordered_json& shop, int products);

// The check digit of the first 12 digits of an EAN-13.
char Ean13CheckDigit(const std::string& first12);

// A small PNG for a picture the sample names ("produto_fotos/produto_<id>.png",
// "banner/banner_<n>.png"); nothing for any other name.
std::optional<std::string> SamplePicture(const std::string& bucket, const std::string& name);

}  // namespace kv::sandbox
