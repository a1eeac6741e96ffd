// The management reports of a period: the summary (sold, cancelled, the finished sales' payment forms
// and the cancelled sales' payment forms) and the full one, which first lists every sale of the
// period, cancelled ones marked. Both fill their page and their tag text once from the local database.
//
// Invariants:
// - The filter arrives as values (first and last day, an optional seller) and reaches the statements
//   as bound parameters, never as ready SQL text: a where clause built by the caller from what the
//   operator typed would run as it came (unsafe input) and could not be checked here. A user with a partial management permission sees only own sales and sales
//   without a seller.
// - Totals are summed in whole cents; a remainder row "SEM FORMA DE PAGAMENTO" shows only when the
//   sold (or cancelled) total exceeds its payment forms' sum by at least one cent.
// - Every stored value placed in the tag text goes through EscaparTags; the text carries no accents.
#pragma once

#include <QDate>
#include <functional>
#include <string>
#include <vector>

#include "printing/impressao_pdf.h"

namespace kv::printing {

struct TFiltroGerencial {
  QDate DataInicio, DataFim;
  std::string VendedorIdpk;  // empty: every seller
};

// One sale of the period (the complete report lists them) and one payment form's total, in cents.
struct TLinhaVendaGerencial {
  std::string numero, dataHora, cliente;
  long long valor = 0;
  bool cancelada = false;
};
struct TLinhaFormaGerencial {
  std::string descricao;
  long long valor = 0;
};

class TFrmImpressaoGerencial : public TLayoutImpressao {
 public:
  TFrmImpressaoGerencial(TContextoImpressao ctx, bool completo)
      : TLayoutImpressao(std::move(ctx)), completo_(completo) {}
  void GerarPdf(const TFiltroGerencial& filtro);
  // The totals in cents, kept for the tests.
  long long Vendido = 0, Cancelado = 0, FormasVendido = 0, FormasCancelado = 0;
  int QtdeVendas = 0;
  // Called with a text section's tag as the section starts (the tests make one fail).
  std::function<void(const std::string& tag)> AoIniciarSecaoTexto;
  // Called before each row of a payment-form query is taken, with the sales' status ("Finalizada" or
  // "Cancelada") and the row's index (the tests make a read fail part-way).
  std::function<void(const std::string& status, int linha)> AoLerFormaPgto;

  std::string NomeFrame() const override { return completo_ ? "TFrmImpressaoGerencialCompleto" : "TFrmImpressaoGerencialResumido"; }

 private:
  // Writes the tag text from the rows the page was filled from: the sales (`QrTotais` of the summary,
  // `QrVendas` of the complete report) and the finished and cancelled sales' payment forms.
  void GerarImpressaoTexto(const std::vector<TLinhaVendaGerencial>& QrVendas,
                           const std::vector<TLinhaFormaGerencial>& QrTotalFormaPgto,
                           const std::vector<TLinhaFormaGerencial>& QrTotalFormaPgtoCanc, bool okFormas,
                           bool okCanceladas, const std::string& agora, const std::string& periodo);
  bool completo_;
};

// The two management reports, as the callers name them.
class TFrmImpressaoGerencialResumido : public TFrmImpressaoGerencial {
 public:
  explicit TFrmImpressaoGerencialResumido(TContextoImpressao ctx) : TFrmImpressaoGerencial(std::move(ctx), false) {}
};
class TFrmImpressaoGerencialCompleto : public TFrmImpressaoGerencial {
 public:
  explicit TFrmImpressaoGerencialCompleto(TContextoImpressao ctx) : TFrmImpressaoGerencial(std::move(ctx), true) {}
};

}  // namespace kv::printing
