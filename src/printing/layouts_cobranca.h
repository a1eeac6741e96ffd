// The papers of a charge: the PIX charge QR ticket (the amount and the QR code the customer pays
// from) and the receipt handed over when a customer pays one or several receivables.
//
// Invariants:
// - The ticket's tag text carries the charge text as a QR command, or, on a model-7 printer, the
//   same picture the page shows as a bitmap line; it keeps its accents.
// - The receipt's receivable ids must read as whole numbers and reach the statement as bound
//   parameters; each receivable's updated value is the domain's (TContaReceber), so receipt and
//   charge agree to the cent; a receipt without receivables is refused with an exception.
#pragma once

#include <QImage>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printing/impressao_pdf.h"

namespace kv::printing {

class TFrmImpressaoQrcodePix : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  // `QrCode` is the picture shown on screen (kept as `QRCodeBitmap`); `Url` the charge text.
  void GerarPdf(double ValorCobranca, const QImage& QrCode, const std::string& Url);
  QImage QRCodeBitmap;

 private:
  void GerarImpressaoTexto(const std::string& Url);
  std::string valorTexto_;  // the amount as the page shows it
};

namespace detalhe_cobranca {
// One receivable of the receipt: description, due date, original, received and updated values.
struct ContaRecebida {
  std::string descricao, vencimento;
  double original = 0, recebido = 0, atualizado = 0;
};
}  // namespace detalhe_cobranca

class TFrmImpressaoRecebimentoConta : public TLayoutImpressao {
 public:
  using TLayoutImpressao::TLayoutImpressao;
  // Raises EImpressao when the JSON names no receivable or an id that is not a whole number.
  void GerarPdf(const nlohmann::ordered_json& json);
  // The updated values of the receivables, in the receipt's order (tests).
  std::vector<double> ValoresAtualizados;

 private:
  // Writes the tag text into `MmTexto` from the page's texts and the receivables; `GerarPdf` calls it last.
  void GerarImpressaoTexto(const std::vector<detalhe_cobranca::ContaRecebida>& qr);
  struct Campos {
    std::string nomeEmpresa, quitacao, impressao, nome, documento, endereco, fone, email, valorRecebido, forma;
  } texto_;
};

}  // namespace kv::printing
