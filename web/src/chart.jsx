// A bar chart over labelled values, drawn by uPlot on a canvas; the table beside it carries the
// same figures for screen readers and keyboard users.
import { useEffect, useRef } from 'preact/hooks';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

export function BarChart({ labels, values, label, color = '#2f6db5', height = 220 }) {
    const box = useRef(null);
    useEffect(() => {
        const el = box.current;
        if (!el || !labels.length) return undefined;
        const xs = labels.map((_, i) => i);
        const opts = {
            width: Math.max(el.clientWidth, 200),
            height,
            legend: { show: false },
            cursor: { show: false },
            scales: { x: { time: false, range: [-0.5, labels.length - 0.5] }, y: { range: (u, min, max) => [0, max > 0 ? max * 1.1 : 1] } },
            axes: [
                {
                    splits: () => xs,
                    values: (u, splits) => splits.map((i) => short(labels[i] ?? '')),
                    gap: 4,
                    size: 40,
                },
                { size: 60 },
            ],
            series: [{}, { label, stroke: color, fill: color, paths: uPlot.paths.bars({ size: [0.6, 80] }), points: { show: false } }],
        };
        const plot = new uPlot(opts, [xs, values], el);
        const resize = () => plot.setSize({ width: Math.max(el.clientWidth, 200), height });
        window.addEventListener('resize', resize);
        return () => {
            window.removeEventListener('resize', resize);
            plot.destroy();
        };
    }, [labels.join('\u0001'), values.join(','), height]);
    if (!labels.length) return <p class="muted">Nothing in this range.</p>;
    return <div class="chart" ref={box} role="img" aria-label={`${label}: bar chart; the table lists the figures`} />;
}

const short = (s) => (s.length > 12 ? s.slice(0, 11) + '…' : s);
