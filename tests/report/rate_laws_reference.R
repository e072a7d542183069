# The reference fits of rate_laws_test.cpp: each law beyond the six on rows
# generated from it with a fixed pseudo-noise, fitted by R's nls at tight
# tolerances. Run: Rscript tests/report/rate_laws_reference.R
noise <- function(n, scale) scale * sin(7 * seq_len(n))
ctl <- nls.control(tol = 1e-9, maxiter = 200, minFactor = 1e-10, warnOnly = TRUE)
show <- function(tag, x, y, fit) {
  s <- summary(fit)
  cat(tag, "\n x =", sprintf("%.17g", x), "\n y =", sprintf("%.17g", y), "\n")
  cat(" p =", sprintf("%.12g", coef(fit)), "\n se =", sprintf("%.12g", s$coefficients[, 2]),
      "\n ssr =", sprintf("%.12g", sum(resid(fit)^2)), "\n")
}
S <- c(0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128)
y <- 10 * S / (2 + S * (1 + S / 20)); y <- y + noise(length(S), 0.05)
show("substrate-inhibition", S, y, nls(y ~ Vmax * S / (Km + S * (1 + S / Ksi)), start = list(Km = 1, Vmax = 8, Ksi = 30), control = ctl))
I <- c(0, 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12, 16); E <- 1
tb <- function(I, V0, K) V0 * (1 - ((E + I + K) - sqrt((E + I + K)^2 - 4 * E * I)) / (2 * E))
y <- tb(I, 100, 0.5) + noise(length(I), 0.8)
show("tight-binding", I, y, nls(y ~ tb(I, V0, K), start = list(V0 = 90, K = 1), control = ctl))
y <- 50 / (1 + I / 2) + noise(length(I), 0.4)
show("hyperbolic-inhibition", I, y, nls(y ~ V0 / (1 + I / K), start = list(V0 = 40, K = 1), control = ctl))
D <- 10^seq(-2, 3, length.out = 12)
y <- 5 + 95 / (1 + (D / 3)^1.2) + noise(length(D), 1.0)
show("dose-response", D, y, nls(y ~ b + (t - b) / (1 + (D / c)^h), start = list(b = 0, t = 90, c = 2, h = 1), control = ctl))
y <- 100 / (1 + (D / 3)^1.2) + noise(length(D), 1.0)
show("dose-response-3", D, y, nls(y ~ t / (1 + (D / c)^h), start = list(t = 90, c = 2, h = 1), control = ctl))
