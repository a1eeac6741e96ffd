// Small shared pieces of the print layouts: reading rows by column name, binding ids, the money and
// number formats of receipts and the company heading (page block and tag-text lines).
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "core/db/query.h"
#include "printing/impressao_pdf.h"

namespace kv::printing::layout {

std::unique_ptr<kv::db::Query> Consulta(const TContextoImpressao& ctx, const std::string& sql);
// Binds an id given as text: a whole number as a number, anything else as the text itself.
void BindId(kv::db::Query& q, const std::string& nome, const std::string& id);

std::string Txt(kv::db::Query& q, const std::string& campo);
double Num(kv::db::Query& q, const std::string& campo);

std::string Moeda(double v);          // "R$ 1.234,56"
std::string Valor(double v);          // "1.234,56"
std::string Quantidade(double v);     // "1,5", "2", "1.234"
QString Q(const std::string& s);

// A value put into tag text: accents kept, brackets and control bytes made harmless.
std::string Esc(const std::string& s);
// A stored value on one tag-text line: escaped, line breaks made blanks.
std::string EscLinha(const std::string& s);
// Text cut into lines of 64, the first carrying `prefixo` in front of it (not counted); at least one line.
void CortarComPrefixo(TMemo& memo, const std::string& prefixo, const std::string& texto);
// Upper case of the letters a to z only (accented letters keep their case).
std::string MaiusculasAZ(const std::string& s);

// The company block of the page (name, address, contact, document), as the closing reports and the
// sale receipt show it from the company print fields; `semAcentos` passes name and address through
// the accent filter. The closing and management reports show the address parts as stored
// (`enderecoAparado` false); the sale receipt trims each of them.
void BlocoEmpresa(TMontadorPagina& m, const nlohmann::ordered_json& empresa, bool semAcentos, double margemTopo = 2,
                  bool enderecoAparado = false);
// The company lines of the tag text from the same fields: name behind "</zera><c></ce><n>" in runs of
// 64, address behind "</n>", contact and document, each cut into lines of 64.
void LinhasEmpresa(TMemo& memo, const nlohmann::ordered_json& empresa, bool nomePrefixoContado = false);
// The short heading of the instalment papers and receipts: the name without accents behind
// "</zera><c></ce><n>" and the document line behind "</n>", each cut into lines of 64.
void LinhasEmpresaCurta(TMemo& memo, const nlohmann::ordered_json& empresa);
std::string CampoEmpresa(const nlohmann::ordered_json& empresa, const char* campo);
// Street, number, complement, district and city joined; each part trimmed unless `aparado` is false.
std::string EnderecoEmpresa(const nlohmann::ordered_json& empresa, bool aparado = true);
std::string ContatoEmpresa(const nlohmann::ordered_json& empresa);
std::string DocumentoEmpresa(const nlohmann::ordered_json& empresa);

// The company logo for the tag text: the 150-pixel copy of the logo, or nothing when the setting is
// off or the picture does not load (a failed download is logged under `tag` and `frame`).
std::string CaminhoLogo(const TContextoImpressao& ctx, const std::string& url, const std::string& tag,
                        const std::string& frame);
// The logo row of the page (80 x 80 in a row of 87) when the setting is on: the picture is the logo's
// ".bmp" copy in the program's picture cache (CarregaLogoEmpresa). A copy that does not load is deleted
// and logged under `tag` and `frame`; a missing one is downloaded on a worker and the page goes without
// it this time. `linhaSempre`: the row stays (empty) when there is no picture.
void LogoPagina(TMontadorPagina& m, const TContextoImpressao& ctx, const std::string& url, const std::string& tag,
                const std::string& frame, bool linhaSempre = false);

// The footer text of the page (the maker's address), closing the page.
void Rodape(TMontadorPagina& m, double margemTopo, double altura, bool alinharEmBaixo = false);

}  // namespace kv::printing::layout
