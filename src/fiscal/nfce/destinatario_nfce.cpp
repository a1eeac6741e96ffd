/*
 * Moves an NFC-e's recipient between its database row and a plain struct of texts that can be
 * edited. Loading fills the struct, the static check looks only at the struct and touches no
 * database, and saving normalises the texts and writes them back. Saving does not run the check
 * itself, so the caller must do so first and stop on a failure.
 */
#include "fiscal/nfce/destinatario_nfce.h"

#include "core/formatacao.h"
#include "core/validacao.h"

namespace kv::nfce {

namespace {

// Text made only of spaces counts as blank in every test below.
bool Branco(const QString& s) { return s.trimmed().isEmpty(); }
// Trimming serves only the test: " Ana " is stored with its spaces, while "   " becomes null.
db::Value TextoOuNulo(const QString& s) { return Branco(s) ? db::Value() : db::Value(s); }

}  // namespace

TDestinatarioNfce TDestinatarioNfceDados::Carregar(const QString& nfceIdpk) {
  TDestinatarioNfce d;
  auto q = ctx_.Ler(
      "select nof_cliente_idpk, nof_dest_razao_social, nof_dest_cep, nof_dest_bairro, nof_dest_logradouro, "
      "nof_dest_complemento, nof_dest_numero, nof_dest_cidade, nof_dest_uf, nof_dest_cnpj_cpf, nof_dest_telefone, "
      "nof_dest_email, nof_dest_cidade_idpk from nfce where nof_idpk = :id",
      {{"id", sale::IdInteiro(nfceIdpk)}});
  // A missing row gives the same empty recipient as a note without one.
  if (q->IsEmpty()) return d;
  const auto& cliente = q->FieldByName("nof_cliente_idpk");
  // A customer id of 0 means no customer, just like null.
  const bool temCliente = !cliente.IsNull() && cliente.AsLargeInt() != 0;
  if (!temCliente && Branco(sale::Texto(*q, "nof_dest_cnpj_cpf"))) return d;
  if (temCliente) d.ClienteIdpk = sale::Texto(cliente);
  d.Nome = sale::Texto(*q, "nof_dest_razao_social");
  d.Documento = sale::Texto(*q, "nof_dest_cnpj_cpf");
  d.Logradouro = sale::Texto(*q, "nof_dest_logradouro");
  d.Numero = sale::Texto(*q, "nof_dest_numero");
  d.Complemento = sale::Texto(*q, "nof_dest_complemento");
  d.Cep = sale::Texto(*q, "nof_dest_cep");
  d.Cidade = sale::Texto(*q, "nof_dest_cidade");
  d.Uf = sale::Texto(*q, "nof_dest_uf");
  d.Bairro = sale::Texto(*q, "nof_dest_bairro");
  d.Fone = sale::Texto(*q, "nof_dest_telefone");
  d.Email = sale::Texto(*q, "nof_dest_email");
  d.CidadeIdpk = sale::Texto(*q, "nof_dest_cidade_idpk");
  return d;
}

// The checks run in order (document, name, phone) and stop at the first failure, whose Campo tells
// the caller which field it concerns.
std::optional<TFalhaDestinatario> TDestinatarioNfceDados::Validar(const TDestinatarioNfce& d) {
  const QString crlf = QStringLiteral("\r\n");
  // The document is optional: its validity is checked only when something was typed, without the
  // surrounding spaces.
  if (!Branco(d.Documento) && !core::ValidarCpfCnpj(d.Documento.trimmed().toStdString()))
    return TFalhaDestinatario{QStringLiteral("CPF/CNPJ não é valido!") + crlf, TCampoDestinatario::Documento};
  // Either one is enough, so a name without a document passes, and so does a valid document
  // without a name.
  if (Branco(d.Documento) && Branco(d.Nome))
    return TFalhaDestinatario{
        QStringLiteral("Para informar um cliente é necessário pelo menos o \"Nome\" ou seu \"CPF/CNPJ\"!") + crlf,
        TCampoDestinatario::Nome};
  const std::string fone = d.Fone.trimmed().toStdString();
  if (!fone.empty() && !core::ValidarCelular(fone) && core::ValidarTelefoneFixo(fone))
    return TFalhaDestinatario{QStringLiteral("Celular informado é inválido!") + crlf, TCampoDestinatario::Fone};
  return std::nullopt;
}

// Counts characters after cleaning, so the punctuation of a formatted number does not matter: a
// CPF has 11 and gets no offer, a full CNPJ has 14 and does. Only the length is tested, not the
// check digits.
bool TDestinatarioNfceDados::OferecerBuscaCnpj(const QString& documento) {
  return core::LimparCpfCnpj(documento.toStdString()).size() >= 14;
}

// A blank note id returns without writing or raising.
void TDestinatarioNfceDados::Salvar(const QString& nfceIdpk, const TDestinatarioNfce& d) {
  if (Branco(nfceIdpk)) return;
  // The IBGE code comes from the city's record, not from the recipient. It stays null when no city
  // is chosen, the city is not found or its code is blank, which also clears a code stored for an
  // earlier city.
  db::Value ibge;
  if (!Branco(d.CidadeIdpk)) {
    auto c = ctx_.Ler("select cid_ibge from cidade where cid_idpk = :id", {{"id", sale::IdInteiro(d.CidadeIdpk)}});
    if (!c->IsEmpty() && !Branco(sale::Texto(*c, "cid_ibge"))) ibge = db::Value(sale::Texto(*c, "cid_ibge").trimmed());
  }
  const QString documento = QString::fromStdString(core::LimparCpfCnpj(d.Documento.toStdString()));
  // The blank test on the CEP below uses these digits, not the typed text: "01310-100" is stored
  // as "01310100", and a text without digits as null.
  const QString cep = QString::fromStdString(core::ExtrairDigitos(d.Cep.toStdString()));
  ctx_.ExecInTransaction([&] {
    // Every listed column is assigned on each save, so emptying a field erases its stored value.
    // The linked customer's column is left out on purpose of this list: adding it would let a
    // correction change the link.
    ctx_.Escrever(
        "update nfce set nof_dest_razao_social = :nof_dest_razao_social, nof_dest_nome_fantasia = :nof_dest_nome_fantasia, "
        "nof_dest_cnpj_cpf = :nof_dest_cnpj_cpf, nof_dest_cidade_ibge = :nof_dest_cidade_ibge, nof_dest_cep = :nof_dest_cep, "
        "nof_dest_logradouro = :nof_dest_logradouro, nof_dest_numero = :nof_dest_numero, "
        "nof_dest_complemento = :nof_dest_complemento, nof_dest_bairro = :nof_dest_bairro, "
        "nof_dest_cidade_idpk = :nof_dest_cidade_idpk, nof_dest_cidade = :nof_dest_cidade, nof_dest_uf = :nof_dest_uf, "
        "nof_dest_pais_codigo = :nof_dest_pais_codigo, nof_dest_telefone = :nof_dest_telefone, "
        "nof_dest_email = :nof_dest_email, nof_dest_indicadorie = :nof_dest_indicadorie, "
        "nof_dest_consumidorfinal = :nof_dest_consumidorfinal where nof_idpk = :nof_idpk",
        {{"nof_dest_razao_social", TextoOuNulo(d.Nome)},
         {"nof_dest_nome_fantasia", db::Value()},
         {"nof_dest_cnpj_cpf", Branco(d.Documento) ? db::Value() : db::Value(documento)},
         {"nof_dest_cidade_ibge", ibge},
         {"nof_dest_cep", Branco(cep) ? db::Value() : db::Value(cep)},
         {"nof_dest_logradouro", TextoOuNulo(d.Logradouro)},
         {"nof_dest_numero", TextoOuNulo(d.Numero)},
         {"nof_dest_complemento", TextoOuNulo(d.Complemento)},
         {"nof_dest_bairro", TextoOuNulo(d.Bairro)},
         {"nof_dest_cidade_idpk", Branco(d.CidadeIdpk) ? db::Value() : sale::IdInteiro(d.CidadeIdpk)},
         {"nof_dest_cidade", TextoOuNulo(d.Cidade)},
         {"nof_dest_uf", TextoOuNulo(d.Uf)},
         {"nof_dest_pais_codigo", db::Value()},
         {"nof_dest_telefone", TextoOuNulo(d.Fone)},
         {"nof_dest_email", TextoOuNulo(d.Email)},
         {"nof_dest_indicadorie", db::Value(3)},
         {"nof_dest_consumidorfinal", db::Value(1)},
         {"nof_idpk", sale::IdInteiro(nfceIdpk)}});
  });
}

}  // namespace kv::nfce
