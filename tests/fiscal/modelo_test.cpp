// The document model: the whole tree exists from construction with its starting values, lists own
// their items and check their indexes, and copies are deep.
#include <gtest/gtest.h>

#include <memory>

#include "fiscal/model/KrvNFe_Classes.h"

using namespace kv::fiscal;

// Builds TNFe documents in memory and reads them back. The tests write through the references that
// New returns, then check what the owning list reports through Count and its indexes. Later tests
// exchange items and whole lists through SetItem, Add, a move, a copy and Assign, to pin down who
// owns an item after each step. The last two leave the tree and check the fuel text of TveicProd
// and the scaling of Currency.
TEST(Modelo, NewDocumentHoldsItsStartingValues) {
  TNFe nfe;
  EXPECT_EQ(nfe.Det.Count(), 0);
  EXPECT_EQ(nfe.pag.Count(), 0);
  EXPECT_EQ(nfe.autXML.Count(), 0);
  EXPECT_EQ(nfe.Ide.NFref.Count(), 0);
  EXPECT_EQ(nfe.Ide.gCompraGov.refDFeAnt.Count(), 0);
  EXPECT_EQ(nfe.Ide.gPagAntecipado.refNFe.Count(), 0);
  EXPECT_EQ(nfe.agropecuario.defensivo.Count(), 0);
  EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  EXPECT_EQ(nfe.infNFe.Versao, 0);
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, tpgNenhum);
  EXPECT_DOUBLE_EQ(nfe.pag.vTroco, 0);
  EXPECT_EQ(nfe.Transp.Vol.Count(), 0);
  EXPECT_EQ(nfe.Cobr.Dup.Count(), 0);
  EXPECT_EQ(nfe.InfAdic.obsCont.Count() + nfe.InfAdic.obsFisco.Count() + nfe.InfAdic.procRef.Count(), 0);
  EXPECT_EQ(nfe.cana.fordia.Count() + nfe.cana.deduc.Count(), 0);
  EXPECT_DOUBLE_EQ(nfe.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF, 0);
  EXPECT_EQ(nfe.procNFe.cStat, 0);
  EXPECT_EQ(nfe.signature.URI, "");
}

// New returns a reference to an item whose nested groups already exist, so a caller can go as deep
// as det.Prod.comb.CIDE without creating anything on the way.
TEST(Modelo, NewItemsAreComplete) {
  TNFe nfe;
  auto& ref = nfe.Ide.NFref.New();
  EXPECT_EQ(ref.RefNF.nNF, 0);
  EXPECT_EQ(ref.RefECF.modelo, ECFModRefVazio);
  EXPECT_EQ(ref.RefNFP.modelo, "");

  auto& det = nfe.Det.New();
  EXPECT_EQ(det.Prod.indEscala, ieNenhum);
  EXPECT_EQ(det.Prod.DI.Count() + det.Prod.NVE.Count() + det.Prod.detExport.Count() + det.Prod.rastro.Count() +
                det.Prod.med.Count() + det.Prod.arma.Count() + det.Prod.CredPresumido.Count() +
                det.Prod.comb.origComb.Count(),
            0);
  EXPECT_DOUBLE_EQ(det.Prod.comb.CIDE.vCIDE + det.Prod.comb.encerrante.vEncFin, 0);
  const auto& icms = det.Imposto.ICMS;
  EXPECT_EQ(icms.CST, cstVazio);
  EXPECT_EQ(icms.CSOSN, csosnVazio);
  // Not all fields start at a none value: modBC, and tPag further down, begin at a real choice, so
  // a caller who forgets to set them gets a plausible value.
  EXPECT_EQ(icms.modBC, dbiMargemValorAgregado);
  EXPECT_EQ(icms.indDeduzDeson, tieNenhum);
  const auto& ibs = det.Imposto.IBSCBS;
  EXPECT_EQ(ibs.CST, cstNenhum);
  EXPECT_EQ(ibs.gCredPresOper.cCredPres, cpNenhum);
  EXPECT_EQ(ibs.gCredPresIBSZFM.tpCredPresIBSZFM, tcpNenhum);
  EXPECT_EQ(ibs.gIBSCBS.gCBS.gALCZFMCBS.tpALCZFMCBS, tpALCZFMCBSnOpInd);
  // The deferral, refund and reduction of each share are separate objects.
  EXPECT_NE(&ibs.gIBSCBS.gIBSUF.gDif, &ibs.gIBSCBS.gIBSMun.gDif);
  EXPECT_NE(&ibs.gIBSCBS.gIBSMun.gRed, &ibs.gIBSCBS.gCBS.gRed);

  auto& pag = nfe.pag.New();
  EXPECT_EQ(pag.indPag, ipNenhum);
  // An unset brand is held as 255, and its conversion to text must give an empty string rather
  // than raise.
  EXPECT_EQ(int(pag.tBand), 255);
  EXPECT_EQ(BandeiraCartaoToStr(pag.tBand), "");
  EXPECT_EQ(pag.tPag, fpDinheiro);
  EXPECT_DOUBLE_EQ(pag.vPag, 0);

  auto& vol = nfe.Transp.Vol.New();
  EXPECT_EQ(vol.Lacres.Count(), 0);
}

TEST(Modelo, ListIndexesOutsideTheRangeRaise) {
  TNFe nfe;
  EXPECT_THROW(nfe.Det.GetItem(0), EArgumentOutOfRange);
  // EXPECT_THROW discards the exception, so the call is repeated to read its message. If it didn't
  // throw here, the try block would pass unnoticed; the check above covers that case.
  try {
    nfe.Det.GetItem(0);
  } catch (const EArgumentOutOfRange& e) {
    EXPECT_NE(std::string(e.what()).find("vazia"), std::string::npos);
  }
  nfe.pag.New();
  nfe.pag.New();
  EXPECT_THROW(nfe.pag.GetItem(-1), EArgumentOutOfRange);
  EXPECT_THROW(nfe.pag.GetItem(2), EArgumentOutOfRange);
  // SetItem replaces and doesn't append: an index equal to Count raises too, and the refused call
  // leaves both items in place.
  EXPECT_THROW(nfe.pag.SetItem(2, std::make_unique<TpagCollectionItem>()), EArgumentOutOfRange);
  EXPECT_EQ(nfe.pag.Count(), 2);
  auto novo = std::make_unique<TpagCollectionItem>();
  novo->vPag = 9.5;
  nfe.pag.SetItem(1, std::move(novo));
  EXPECT_DOUBLE_EQ(nfe.pag[1].vPag, 9.5);
  int idx = nfe.pag.Add(std::make_unique<TpagCollectionItem>());
  EXPECT_EQ(idx, 2);
  nfe.pag.Clear();
  EXPECT_EQ(nfe.pag.Count(), 0);
}

// Items built in a reserved block live, copy, move and go like any other item: a block smaller
// than the items asked for, an item replaced inside it, a copy, a move over a list with its own
// block and a clear.
TEST(Modelo, ItemsOfAReservedBlockBehaveAsAnyOther) {
  TNFe nfe;
  nfe.Det.Reserve(3);
  // The 40 extra characters outgrow the inline buffer of common std::string implementations, so
  // each text owns heap memory and a sanitizer can see a wrong copy or a missed destructor. With
  // room reserved for three, items 4 and 5 go past the block.
  for (int i = 1; i <= 5; ++i) nfe.Det.New().Prod.xProd = "item " + std::to_string(i) + std::string(40, 'x');
  // Index 1 lies in the reserved block while its replacement is allocated on its own, so the list
  // then has to release items of both kinds.
  nfe.Det.SetItem(1, std::make_unique<TDetCollectionItem>());
  nfe.Det[1].Prod.xProd = "trocado";
  TNFe copia = nfe;
  ASSERT_EQ(copia.Det.Count(), 5);
  EXPECT_EQ(copia.Det[4].Prod.xProd.substr(0, 6), "item 5");
  TNFe outra;
  outra.Det.Reserve(2);
  outra.Det.New().Prod.xProd = "velho";
  // The target's own block and its item "velho" must give way to the five moved items. Index 2
  // then holds "item 3", as the texts count from 1.
  outra.Det = std::move(nfe.Det);
  ASSERT_EQ(outra.Det.Count(), 5);
  EXPECT_EQ(outra.Det[1].Prod.xProd, "trocado");
  EXPECT_EQ(outra.Det[2].Prod.xProd.substr(0, 6), "item 3");
  outra.Det.Clear();
  outra.Det.New().Prod.xProd = "depois";
  EXPECT_EQ(outra.Det[0].Prod.xProd, "depois");
}

TEST(Modelo, AssignIsADeepCopy) {
  auto fonte = std::make_unique<TNFe>();
  for (int i = 0; i < 2; ++i) fonte->Ide.NFref.New().refNFe = "chave" + std::to_string(i);
  fonte->Ide.gCompraGov.refDFeAnt.New().refDFEChave = "ant";
  fonte->Ide.gPagAntecipado.refNFe.New().refDFEChave = "pag";
  fonte->Ide.dPrevEntrega = EncodeDate(2026, 1, 15);
  fonte->pag.vTroco = 3.25;
  auto& p = fonte->pag.New();
  p.tPag = fpCartaoCredito;
  p.vPag = 100;
  auto& det = fonte->Det.New();
  det.Prod.tpCredPresIBSZFM = tcpBensCapital;
  det.Prod.indBemMovelUsado = tieSim;
  det.Prod.DI.New().adi.New().nAdicao = 7;
  det.Imposto.ICMS.vICMS = 18;
  det.Imposto.IBSCBS.indDoacao = tieSim;
  det.Imposto.IBSCBS.gIBSCBS.gIBSUF.gDif.pDif = 2.5;
  fonte->procNFe.nProt = "135250000000001";
  fonte->signature.DigestValue = "abc=";

  TNFe copia;
  // Three items already in the target show that Assign replaces the contents: the result has the
  // source's two, not five.
  for (int i = 0; i < 3; ++i) copia.Ide.NFref.New();
  copia.Assign(*fonte);
  EXPECT_EQ(copia.Ide.NFref.Count(), 2);
  EXPECT_EQ(copia.Ide.NFref[1].refNFe, "chave1");
  copia.Ide.NFref[0].refNFe = "mudou";
  copia.Det[0].Imposto.ICMS.vICMS = 1;
  EXPECT_EQ(fonte->Ide.NFref[0].refNFe, "chave0");
  EXPECT_DOUBLE_EQ(fonte->Det[0].Imposto.ICMS.vICMS, 18);
  EXPECT_NE(&copia.Det[0], &fonte->Det[0]);

  fonte.reset();  // the copy stands on its own
  EXPECT_EQ(copia.Ide.gCompraGov.refDFeAnt[0].refDFEChave, "ant");
  EXPECT_EQ(copia.Ide.gPagAntecipado.refNFe[0].refDFEChave, "pag");
  EXPECT_DOUBLE_EQ(copia.Ide.dPrevEntrega, EncodeDate(2026, 1, 15));
  EXPECT_DOUBLE_EQ(copia.pag.vTroco, 3.25);
  EXPECT_EQ(copia.pag.Count(), 1);
  EXPECT_EQ(copia.pag[0].tPag, fpCartaoCredito);
  EXPECT_EQ(copia.Det[0].Prod.tpCredPresIBSZFM, tcpBensCapital);
  EXPECT_EQ(copia.Det[0].Prod.indBemMovelUsado, tieSim);
  EXPECT_EQ(copia.Det[0].Prod.DI[0].adi[0].nAdicao, 7);
  EXPECT_EQ(copia.Det[0].Imposto.IBSCBS.indDoacao, tieSim);
  EXPECT_DOUBLE_EQ(copia.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.gDif.pDif, 2.5);
  EXPECT_EQ(copia.procNFe.nProt, "135250000000001");
  EXPECT_EQ(copia.signature.DigestValue, "abc=");

  // Copying a list onto itself keeps it.
  copia.pag.Assign(copia.pag);
  // An Assign that cleared the target before reading the source would leave 0 here.
  EXPECT_EQ(copia.pag.Count(), 1);
}

// A known code, with or without its leading zero, gives two digits and a name: "1" and "01" both
// give "01 - ALCOOL". A code outside the table, such as 19, letters or an empty text comes back
// unchanged.
TEST(Modelo, FuelDescription) {
  TveicProd v;
  struct {
    const char* tp;
    const char* descr;
  } casos[] = {{"1", "01 - ALCOOL"}, {"01", "01 - ALCOOL"}, {"18", "18 - GASOLINA/ELETRICO"},
               {"19", "19"},         {"0", "0"},             {"AB", "AB"}, {"", ""}};
  for (auto& c : casos) {
    v.tpComb = c.tp;
    EXPECT_EQ(v.CombDescricao(), c.descr) << c.tp;
  }
}

TEST(Modelo, CurrencyRoundsToFourPlacesTiesToEven) {
  EXPECT_EQ(Currency(1.23455).Raw(), 12346);  // 1.23455 is stored just above the tie
  EXPECT_EQ(Currency(0.00005).Raw(), 0);      // just below the tie
  EXPECT_EQ(Currency(2.5).Raw(), 25000);
  EXPECT_EQ(Currency(-10.12345678).Raw(), -101235);
  Currency c = 10.5;
  double d = c;
  EXPECT_DOUBLE_EQ(d, 10.5);
}
