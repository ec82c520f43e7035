// The peer of bench_engine: the same totals algorithm written in JavaScript from the engine's
// rules, run by Node.js (V8) on the same 20-line invoice. Prints documents per second of wall
// clock and of CPU time, and the document's total, so a run can check both sides computed the
// same figure. "fresh" builds a new result object per document (as computeTotals does);
// "reused" writes into one kept result, its arrays and row objects (as computeTotalsInto does).
//   node bench/engine_peer.mjs [seconds] [fresh|reused]
const EPSILON = Number.EPSILON;
const roundMoney = (v) => Math.round((v + EPSILON) * 100) / 100;
function roundTax(v, up) {
  const cents = v * 100;
  const r = (up ? Math.ceil(cents - 1e-7) : Math.floor(cents + 1e-7)) / 100;
  return r === 0 ? 0 : r;
}
function extraTaxAmount(t, base, quantity, up) {
  if (t.exemptionCode) return 0;
  if (t.rate != null) return roundTax((base * t.rate) / 100, up);
  return roundTax((t.amount ?? 0) * quantity, up);
}
const same = (a, b) => a === b || (Number.isNaN(a) && Number.isNaN(b));
const sameOpt = (a, b) => (a == null) === (b == null) && (a == null || same(a, b));
const sameGroup = (g, t) =>
  g.type === t.type && (g.code ?? "") === (t.code ?? "") && sameOpt(g.rate, t.rate) &&
  sameOpt(g.amount, t.amount) && (g.exemptionCode ?? "") === (t.exemptionCode ?? "");
const isService = (l) => (l.kind ? l.kind === "service" : !l.itemId);

function computeTotals(lines, globalDiscountPct, withholdingRate, up, vatWithholdingPct) {
  const out = { taxBreakdown: [], otherTaxes: [], lines: [] };
  const g = 1 - globalDiscountPct / 100;
  let grossSum = 0, lineDiscountSum = 0, netSum = 0, baseSum = 0, vatSum = 0, extraSum = 0, serviceBase = 0;
  for (const l of lines) {
    const amount = l.quantity * l.unitPrice;
    const gross = roundMoney(amount);
    const net = roundMoney(amount * (1 - l.discountPct / 100));
    const base = roundMoney(net * g);
    const vat = roundTax((base * l.taxRate) / 100, up);
    const lt = { gross, net, settlement: roundMoney(gross - base), base, tax: vat, extra: [] };
    for (const t of l.extraTaxes ?? []) {
      const x = extraTaxAmount(t, base, l.quantity, up);
      let group = out.otherTaxes.find((o) => sameGroup(o, t));
      if (!group) {
        group = { type: t.type, code: t.code, label: t.label, rate: t.rate, amount: t.amount, exemptionCode: t.exemptionCode, base: 0, tax: 0 };
        out.otherTaxes.push(group);
      }
      group.base += base;
      group.tax += x;
      extraSum += x;
      lt.extra.push(x);
    }
    out.lines.push(lt);
    grossSum += gross;
    lineDiscountSum += gross - net;
    netSum += net;
    baseSum += base;
    vatSum += vat;
    if (isService(l)) serviceBase += base;
    const exempt = l.taxRate === 0;
    let row = out.taxBreakdown.find((r) => same(r.rate, l.taxRate) && (!exempt || (r.exemptionCode ?? "") === (l.exemptionCode ?? "")));
    if (!row) {
      row = { rate: l.taxRate, base: 0, tax: 0 };
      if (exempt) row.exemptionCode = l.exemptionCode;
      out.taxBreakdown.push(row);
    }
    row.base += base;
    row.tax += vat;
  }
  for (const r of out.taxBreakdown) {
    r.base = roundMoney(r.base);
    r.tax = roundMoney(r.tax);
  }
  out.taxBreakdown.sort((a, b) => b.rate - a.rate);  // stable
  out.net = roundMoney(baseSum);
  out.vat = roundMoney(vatSum);
  out.tax = roundMoney(out.vat + extraSum);
  out.total = roundMoney(out.net + out.tax);
  for (const o of out.otherTaxes) {
    o.base = roundMoney(o.base);
    o.tax = roundMoney(o.tax);
  }
  out.vatWithheld = roundMoney((out.vat * vatWithholdingPct) / 100);
  out.withholdingBase = roundMoney(serviceBase);
  out.withholding = roundMoney((out.withholdingBase * withholdingRate) / 100 + out.vatWithheld);
  out.gross = roundMoney(grossSum);
  out.lineDiscounts = roundMoney(lineDiscountSum);
  out.globalDiscount = roundMoney(netSum - out.net);
  out.payable = roundMoney(out.total - out.withholding);
  return out;
}

// The same rules writing into a kept result: line and row objects are reused, the lines' extra
// amounts sit in one flat array, as in the engine's reused result.
const NONE = [];
const newTotals = () => ({ taxBreakdown: [], otherTaxes: [], lines: [], extraAmounts: [] });
function computeTotalsInto(out, lines, globalDiscountPct, withholdingRate, up, vatWithholdingPct) {
  const g = 1 - globalDiscountPct / 100;
  const lts = out.lines, rows = out.taxBreakdown, others = out.otherTaxes, extras = out.extraAmounts;
  let grossSum = 0, lineDiscountSum = 0, netSum = 0, baseSum = 0, vatSum = 0, extraSum = 0, serviceBase = 0;
  let nRows = 0, nOthers = 0, e = 0;
  for (let i = 0; i < lines.length; ++i) {
    const l = lines[i];
    const amount = l.quantity * l.unitPrice;
    const gross = roundMoney(amount);
    const net = roundMoney(amount * (1 - l.discountPct / 100));
    const base = roundMoney(net * g);
    const vat = roundTax((base * l.taxRate) / 100, up);
    let lt = lts[i];
    if (lt === undefined) lt = lts[i] = { gross: 0, net: 0, settlement: 0, base: 0, tax: 0, extraStart: 0, extraCount: 0 };
    lt.gross = gross;
    lt.net = net;
    lt.settlement = roundMoney(gross - base);
    lt.base = base;
    lt.tax = vat;
    lt.extraStart = e;
    lt.extraCount = 0;
    for (const t of l.extraTaxes ?? NONE) {
      const x = extraTaxAmount(t, base, l.quantity, up);
      let k = 0;
      while (k < nOthers && !sameGroup(others[k], t)) ++k;
      if (k === nOthers) {
        let o = others[k];
        if (o === undefined) o = others[k] = { type: "", code: undefined, label: undefined, rate: undefined, amount: undefined, exemptionCode: undefined, base: 0, tax: 0 };
        o.type = t.type; o.code = t.code; o.label = t.label; o.rate = t.rate; o.amount = t.amount; o.exemptionCode = t.exemptionCode;
        o.base = 0; o.tax = 0;
        ++nOthers;
      }
      others[k].base += base;
      others[k].tax += x;
      extraSum += x;
      extras[e++] = x;
      ++lt.extraCount;
    }
    grossSum += gross;
    lineDiscountSum += gross - net;
    netSum += net;
    baseSum += base;
    vatSum += vat;
    if (isService(l)) serviceBase += base;
    const exempt = l.taxRate === 0;
    let k = 0;
    while (k < nRows && !(same(rows[k].rate, l.taxRate) && (!exempt || (rows[k].exemptionCode ?? "") === (l.exemptionCode ?? "")))) ++k;
    if (k === nRows) {
      let r = rows[k];
      if (r === undefined) r = rows[k] = { rate: 0, base: 0, tax: 0, exemptionCode: undefined };
      r.rate = l.taxRate; r.base = 0; r.tax = 0; r.exemptionCode = exempt ? l.exemptionCode : undefined;
      ++nRows;
    }
    rows[k].base += base;
    rows[k].tax += vat;
  }
  lts.length = lines.length;
  extras.length = e;
  rows.length = nRows;
  others.length = nOthers;
  for (const r of rows) {
    r.base = roundMoney(r.base);
    r.tax = roundMoney(r.tax);
  }
  // Highest rate first, ties in first appearance (stable insertion sort, few rows).
  for (let i = 1; i < nRows; ++i)
    for (let j = i; j > 0 && rows[j - 1].rate < rows[j].rate; --j) [rows[j - 1], rows[j]] = [rows[j], rows[j - 1]];
  for (const o of others) {
    o.base = roundMoney(o.base);
    o.tax = roundMoney(o.tax);
  }
  out.net = roundMoney(baseSum);
  out.vat = roundMoney(vatSum);
  out.tax = roundMoney(out.vat + extraSum);
  out.total = roundMoney(out.net + out.tax);
  out.vatWithheld = roundMoney((out.vat * vatWithholdingPct) / 100);
  out.withholdingBase = roundMoney(serviceBase);
  out.withholding = roundMoney((out.withholdingBase * withholdingRate) / 100 + out.vatWithheld);
  out.gross = roundMoney(grossSum);
  out.lineDiscounts = roundMoney(lineDiscountSum);
  out.globalDiscount = roundMoney(netSum - out.net);
  out.payable = roundMoney(out.total - out.withholding);
  return out;
}

// The invoice of bench_engine's BM_ComputeTotals20Lines.
function invoiceLines() {
  const stamp = { type: "IS", code: "23.3", label: "Imposto do Selo", rate: 1 };
  const excise = { type: "IEC", code: "2203.00.00", label: "IEC bebidas", amount: 25.5 };
  const lines = [];
  for (let i = 0; i < 20; ++i) {
    const l = {
      id: "8d1f0a2c-0000-4000-8000-0000000000" + (10 + i),
      description: "Artigo de teste número " + (i + 1),
      quantity: 1 + (i % 7) * 1.5,
      unit: "Un",
      unitPrice: 1250.75 + i * 317.33,
      discountPct: i % 4 === 0 ? 10 : 0,
      taxRate: i % 10 === 9 ? 0 : i % 5 === 3 ? 7 : 14,
    };
    if (l.taxRate === 0) l.exemptionCode = "M10";
    if (i % 3 === 0) Object.assign(l, { itemId: "item-" + i, kind: "product" });
    else if (i % 3 === 1) Object.assign(l, { itemId: "svc-" + i, kind: "service" });
    if (i % 5 === 0) l.extraTaxes = [stamp];
    else if (i % 5 === 2) l.extraTaxes = [excise];
    lines.push(l);
  }
  return lines;
}

const seconds = Number(process.argv[2] ?? 3);
const mode = process.argv[3] ?? "fresh";
if (mode !== "fresh" && mode !== "reused") throw new Error(`mode ${mode}: fresh or reused`);
const lines = invoiceLines();
const kept = newTotals();
const run = mode === "fresh" ? () => computeTotals(lines, 5, 6.5, true, 50) : () => computeTotalsInto(kept, lines, 5, 6.5, true, 50);
let t = run();
for (let i = 0; i < 200000; ++i) t = run();  // warm up the JIT
let n = 0;
const cpuStart = process.cpuUsage();
const start = process.hrtime.bigint();
const end = start + BigInt(Math.round(seconds * 1e9));
let now = start;
while (now < end) {
  for (let i = 0; i < 10000; ++i) t = run();
  n += 10000;
  now = process.hrtime.bigint();
}
const perSecond = n / (Number(now - start) / 1e9);
// CPU time of the whole process (the collector's and compiler's threads included: their work is
// part of running the script).
const cpu = process.cpuUsage(cpuStart);
const perCpuSecond = n / ((cpu.user + cpu.system) / 1e6);
console.log(JSON.stringify({
  mode,
  documentsPerSecond: Math.round(perSecond),
  documentsPerCpuSecond: Math.round(perCpuSecond),
  total: t.total,
  payable: t.payable,
}));
