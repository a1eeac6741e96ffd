// The PIX charge's print-out: the amount and the QR code the customer pays from, printed as tag text
// on a receipt printer or as an 80 mm PDF page "qrCode_<id>.pdf" on a system printer.
//
// Invariants: the file name is made only of a numeric charge id; any other id is refused.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "printing/impressao_pdf.h"

namespace kv::payment {

struct TImpressaoQrPix {
  double Valor = 0;
  QImage QrCode;
  QString Hash;
  QString PixIdpk;
};

// "qrCode_" + id; throws ECobranca when the id is not a whole number.
QString NomeArquivoQrCodePix(const QString& pixIdpk);
// The print-out as a document of the print loop (context: the running program's when null).
std::shared_ptr<printing::TDocumento> DocumentoQrCodePix(const TImpressaoQrPix& d,
                                                         const printing::TContextoImpressao* ctx = nullptr);
// Prints a built print-out through the program's print loop (main thread).
void ImprimirQrCodePix(const std::shared_ptr<printing::TDocumento>& doc);

}  // namespace kv::payment
