# The reference fit of examples/substrate_inhibition.csv for
# rate_laws_batch_test.cpp and the README's worked example: nls at tight
# tolerances. Run: Rscript tests/batch/substrate_inhibition_example.R
d <- read.csv("examples/substrate_inhibition.csv", check.names = FALSE)
S <- d[[1]]; v <- d[[2]]
ctl <- nls.control(tol = 1e-10, maxiter = 500, minFactor = 1e-12, warnOnly = TRUE)
fit <- nls(v ~ Vmax * S / (Km + S * (1 + S / Ksi)), start = list(Km = 1, Vmax = 8, Ksi = 30), control = ctl)
s <- summary(fit)
cat("p =", sprintf("%.12g", coef(fit)), "\nse =", sprintf("%.12g", s$coefficients[, 2]),
    "\nssr =", sprintf("%.12g", sum(resid(fit)^2)), "\n")
