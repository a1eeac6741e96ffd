// The product download: every product of the company changed since the mark, page by page, with its
// package barcodes and compositions (bulk upsert), its unit and photos (row merge), followed after
// every page by the purge of the products this counter does not sell (fiscal type codes other than
// 00, 04, 05 and 09, and kinds C, M and E).
//
// Invariants:
// - One page is one transaction: its products, barcodes, compositions, units and photos are written
//   together or not at all.
// - A product whose key does not read as a non-zero integer is not written, nor are its barcodes and
//   compositions; its unit and photos are still merged.
// - When a photo row changes its path, the old picture file (and its resized copy) is deleted from
//   the photo folder, and only when the old path ends in a plain file name.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TProduto : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.produto"; }

  // True when every page was asked and written.
  bool Get();

  // The folder of the product pictures ("produto_fotos" in the data folder, with a final "/").
  static std::string PastaFotos();
  // Deletes the picture named by the last part of `caminho` (and its resized copy) from the folder,
  // when that part is a plain file name.
  static void ExcluirFotoAntiga(const std::string& caminho);
};

}  // namespace kv::sync
