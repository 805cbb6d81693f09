// The day (or any range of days, UTC) as the dashboard report answers it.
import { useState } from 'preact/hooks';
import { api } from '../api.js';
import { BarChart } from '../chart.jsx';
import { Field, Message, dayFirst, isoDay, money, nextDay, useLoad, value } from '../ui.jsx';

// The report's range runs from midnight of date_from to midnight of date_to, so the last day
// chosen is asked for as the day after it.
export function dashboardQuery(from, to) {
    return { date_from: dayFirst(from), date_to: dayFirst(nextDay(to)) };
}

export function Dashboard() {
    const today = isoDay(new Date());
    // A range in the address (#/dashboard?from=YYYY-MM-DD&to=YYYY-MM-DD) can be bookmarked.
    const asked = new URLSearchParams(location.hash.split('?')[1] || '');
    const day = (s) => (/^\d{4}-\d{2}-\d{2}$/.test(s || '') ? s : null);
    const first = { from: day(asked.get('from')) || today, to: day(asked.get('to')) || day(asked.get('from')) || today };
    const [from, setFrom] = useState(first.from);
    const [to, setTo] = useState(first.to);
    const [range, setRange] = useState(first);
    const r = useLoad(() => api('GET', '/analytics/dashboard', { query: dashboardQuery(range.from, range.to) }), [range.from, range.to]);
    const d = r.data;
    const o = d?.overview;
    const apply = (e) => {
        e.preventDefault();
        const next = { from, to: to < from ? from : to };
        setRange(next);
        history.replaceState(null, '', `#/dashboard?from=${next.from}&to=${next.to}`);
    };
    const sales = d?.recent_sales || [];
    const top = d?.top_products || [];
    const methods = d?.payment_methods || [];
    return (
        <section aria-labelledby="dash-title">
            <h1 id="dash-title">Dashboard</h1>
            <form class="row filters" onSubmit={apply}>
                <Field label="From (UTC)">
                    <input type="date" value={from} onInput={value(setFrom)} required data-testid="dashboard-from" />
                </Field>
                <Field label="To (UTC, inclusive)">
                    <input type="date" value={to} onInput={value(setTo)} required data-testid="dashboard-to" />
                </Field>
                <button type="submit">Show</button>
            </form>
            <Message error={r.error} />
            {r.loading && !d && <p class="muted">Loading…</p>}
            {o && (
                <div class="figures" aria-busy={r.loading ? 'true' : 'false'}>
                    <Figure label="Total sales" value={money(o.total_sales)} testid="dashboard-total-sales" />
                    <Figure label="Orders" value={o.total_orders} testid="dashboard-total-orders" />
                    <Figure label="Average order" value={money(o.average_order_value)} testid="dashboard-average-order" />
                    <Figure label="Customers" value={o.total_customers} testid="dashboard-total-customers" />
                    <Figure label="Voided orders" value={o.voided_orders} testid="dashboard-voided-orders" />
                    <Figure label="Refunded orders" value={o.refunded_orders} testid="dashboard-refunded-orders" />
                </div>
            )}
            {d && (
                <div class="panels">
                    <section class="card" aria-labelledby="sales-title">
                        <h2 id="sales-title">Sales by day</h2>
                        <p class="muted">The seven days up to the end of the range.</p>
                        <BarChart labels={sales.map((s) => s.date.slice(0, 10))} values={sales.map((s) => s.sales)} label="Sales" />
                        <table>
                            <thead>
                                <tr><th scope="col">Day</th><th scope="col" class="num">Orders</th><th scope="col" class="num">Sales</th></tr>
                            </thead>
                            <tbody>
                                {sales.map((s) => (
                                    <tr key={s.date}><td>{s.date.slice(0, 10)}</td><td class="num">{s.orders}</td><td class="num">{money(s.sales)}</td></tr>
                                ))}
                            </tbody>
                        </table>
                    </section>
                    <section class="card" aria-labelledby="top-title">
                        <h2 id="top-title">Top products</h2>
                        <BarChart labels={top.map((p) => p.product_name)} values={top.map((p) => p.revenue)} label="Revenue" color="#3c8d5a" />
                        <table data-testid="dashboard-top-products">
                            <thead>
                                <tr><th scope="col">Product</th><th scope="col" class="num">Sold</th><th scope="col" class="num">Revenue</th></tr>
                            </thead>
                            <tbody>
                                {top.map((p) => (
                                    <tr key={p.product_id}><td>{p.product_name}</td><td class="num">{p.quantity_sold}</td><td class="num">{money(p.revenue)}</td></tr>
                                ))}
                            </tbody>
                        </table>
                    </section>
                    <section class="card" aria-labelledby="pm-title">
                        <h2 id="pm-title">Payment methods</h2>
                        <BarChart labels={methods.map((m) => m.payment_method_name)} values={methods.map((m) => m.total_amount)} label="Takings" color="#b5702f" />
                        <table data-testid="dashboard-payment-methods">
                            <thead>
                                <tr><th scope="col">Method</th><th scope="col" class="num">Payments</th><th scope="col" class="num">Amount</th><th scope="col" class="num">Share</th></tr>
                            </thead>
                            <tbody>
                                {methods.map((m) => (
                                    <tr key={m.payment_method_id}>
                                        <td>{m.payment_method_name}</td><td class="num">{m.payment_count}</td><td class="num">{money(m.total_amount)}</td><td class="num">{(m.percentage || 0).toFixed(1)} %</td>
                                    </tr>
                                ))}
                            </tbody>
                        </table>
                    </section>
                </div>
            )}
        </section>
    );
}

function Figure({ label, value, testid }) {
    return (
        <div class="figure card">
            <span class="label">{label}</span>
            <span class="value" data-testid={testid}>{value}</span>
        </div>
    );
}
