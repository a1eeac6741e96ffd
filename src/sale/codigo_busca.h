// What the cashier typed or scanned into the sale screen's search field, read as the counter's small
// grammar: an optional quantity before a "*" ("3*7891000100103"), the shop's own 13-digit barcodes
// that carry an internal code (29999…, 299…, 288…), scale labels that carry a weight or a price
// ("2" + product code + value + check digit), and what is left: a barcode, an internal code, a SKU
// or words of a description.
//
// Invariants:
// - Reading never raises and never touches the database; an unreadable scale label is reported
//   as a failure (the screen then says the product was not found).
// - A weight read beforehand from the checkout scale is the quantity, and then a "*" is not split.
// - A quantity that is not a number leaves the text whole and the quantity at 1.
// - The check digit of a label is never used.
#pragma once

#include <QString>

namespace kv::sale {

struct ConfigCodigoBusca {
  // "modelo_codbarras_balanca": "2" labels carry the weight (grams), anything else the price (cents).
  QString ModeloCodBarrasBalanca = QStringLiteral("1");
  // "tamanho_codigo_balanca": digits of the product code inside a label (4, 5 or 6; not a number is 5).
  QString TamanhoCodigoBalanca = QStringLiteral("5");
};

struct CodigoLido {
  QString Termo;                 // what is looked up in the catalogue
  double Quantidade = 1;
  double ValorTotal = 0;         // amount carried by a price label; 0 when none
  bool EtiquetaBalanca = false;  // the text was a scale label
  bool ComMultiplicador = false; // a "*" was in the text (no weight read beforehand)
  bool Falha = false;            // a scale label whose value is not a number
};

CodigoLido LerCodigoBusca(const QString& texto, double pesoLido, const ConfigCodigoBusca& config);

}  // namespace kv::sale
