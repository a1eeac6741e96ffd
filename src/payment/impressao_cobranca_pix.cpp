/*
 * Builds the print-out of a PIX charge and hands it to the print loop. DocumentoQrCodePix names
 * the document from the charge's id, draws the layout and fills a TDocumento with both its PDF
 * frame and its receipt text; ImprimirQrCodePix then sends that document on.
 */
#include "payment/impressao_cobranca_pix.h"

#include "core/classe_empresa.h"
#include "payment/cobranca_registros.h"
#include "printing/documentos_impressao.h"
#include "printing/layouts_cobranca.h"

namespace kv::payment {

QString NomeArquivoQrCodePix(const QString& pixIdpk) {
  const QString id = IdNumerico(pixIdpk);
  if (id.isEmpty()) throw ECobranca("Identificador da cobrança PIX inválido para a impressão.");
  return QStringLiteral("qrCode_") + id;
}

std::shared_ptr<printing::TDocumento> DocumentoQrCodePix(const TImpressaoQrPix& d, const printing::TContextoImpressao* ctx) {
  // Taken first, so a bad id throws before anything is drawn.
  const QString nome = NomeArquivoQrCodePix(d.PixIdpk);
  auto layout = std::make_shared<printing::TFrmImpressaoQrcodePix>(ctx ? *ctx : printing::ContextoImpressaoAtual());
  layout->GerarPdf(d.Valor, d.QrCode, d.Hash.toStdString());
  auto doc = std::make_shared<printing::TDocumento>();
  doc->TipoImpressao = printing::TTipoImpressao::dtVendaNfce;
  doc->Orientacao = printing::TOrientacaoDocumento::dtVert;
  doc->Text = "Qrcode_pix";
  doc->NomeArquivo = nome.toStdString();
  // The PDF goes to the company's XML folder's "PDF".
  std::string pasta = ctx ? std::string() : core::Empresa().DadosEmpresa().UrlCaminhoXml;
  while (!pasta.empty() && (pasta.back() == '/' || pasta.back() == '\\')) pasta.pop_back();
  // With a given ctx pasta is empty and PastaPdf keeps its default; otherwise "/dados/xml//"
  // becomes "/dados/xml/PDF/".
  if (!pasta.empty()) doc->PastaPdf = pasta + "/PDF/";
  doc->Frame = layout;
  doc->TextoImpressaoESCPOS = layout->Texto();
  return doc;
}

void ImprimirQrCodePix(const std::shared_ptr<printing::TDocumento>& doc) {
  printing::ImprimirDocumentos({doc}, [](const printing::TResultadoImpressao&) {});
}

}  // namespace kv::payment
